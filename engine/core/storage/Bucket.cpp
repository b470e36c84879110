#include "engine/core/storage/Bucket.h"

#include <algorithm>

namespace core::storage {

Bucket::Bucket(std::string name, uint32_t maxBlockCount) : name_(std::move(name)), maxBlockCount_(maxBlockCount) {}

Bucket::~Bucket() = default;

int64_t Bucket::ReadString(const std::string& key, uint64_t offset, std::string& out) {
    const int64_t available = Read(key, offset, nullptr, 0);
    if (available < 0) return -1;
    out.resize(static_cast<size_t>(available));
    if (available == 0) return 0;
    const int64_t read = Read(key, offset, out.data(), static_cast<uint64_t>(available));
    out.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return read;
}

bool Bucket::WriteRun(const std::string& key, uint64_t offset, const std::vector<std::string_view>& parts) {
    for (const std::string_view part : parts) {
        if (!Write(key, offset, part.data(), part.size())) return false;
        offset += part.size();
    }
    return true;
}

int Bucket::OpenBlockFile(const std::string&) { return -1; }

uint64_t Bucket::SetCapacity(uint64_t size) {
    const uint64_t previous = capacity_;
    capacity_ = std::max(kMinimumCapacity, std::min(size, maxCapacity_));
    return previous;
}

void Bucket::SizeFromAvailable(uint64_t available, uint64_t ceiling) {
    capacity_ = maxCapacity_ = available / 5;
    if (capacity_ < kMinimumCapacity) {
        capacity_ = maxCapacity_ = kMinimumCapacity;
    } else if (capacity_ > ceiling) {
        capacity_ = ceiling;
    }
}

}  // namespace core::storage
