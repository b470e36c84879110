#include "Classes/Helpers/CustomURLCache.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>

#include "Classes/AppState/WNAppState.h"
#include "Classes/Helpers/Extensions/Util.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PlistSerialization.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/AnswerLimits.h"
#include "platform/net/HttpResponseSerializer.h"
#include "platform/net/HttpSession.h"

namespace {

std::string textEncodingName(const net::HttpResponse& response) {
    auto type = response.headers.value("Content-Type");
    auto at = type.find("charset=");
    if (at == std::string::npos) return {};
    auto name = type.substr(at + 8);
    if (auto end = name.find(';'); end != std::string::npos) name.resize(end);
    std::erase(name, '"');
    return name;
}

std::string stringIn(const foundation::PropertyList* info, const char* key) {
    const auto* value = info ? info->find(key) : nullptr;
    const auto* text = value ? value->stringValue() : nullptr;
    return text ? *text : std::string();
}

// Creates the folder when it is missing or not a folder.
std::filesystem::path pathInFolder(const std::filesystem::path& folder, const std::string& fileName) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        std::filesystem::remove(folder, error);
        std::filesystem::create_directories(folder, error);
    }
    return folder / fileName;
}

}  // namespace

struct CustomURLCache::FetchState {
    std::filesystem::path folder;
    // URLs whose background fetch is under way; the loading thread and the
    // fetch completions both use it.
    std::mutex mutex;
    std::set<std::string> responseDictionary;
};

CustomURLCache::CustomURLCache(uint64_t memoryCapacity, uint64_t diskCapacity,
                               std::optional<std::filesystem::path> diskPath, long cacheTime)
    : net::URLCache(memoryCapacity, diskCapacity, diskPath.value_or(std::filesystem::path())),
      cacheTime_(cacheTime),
      diskPath_(diskPath.value_or(foundation::Sandbox::cachesDirectory())),
      state_(std::make_shared<FetchState>()) {
    state_->folder = diskPath_ / kCacheFolder;
    reachable_ = [] {
        auto appState = WNAppState::shared();
        return appState && appState->isNetworkReachable();
    };
    fetch_ = [this](const net::HttpRequest& request, std::function<void(const net::HttpResult&)> done) {
        // Several loading threads may ask at once.
        std::call_once(sessionMade_, [this] {
            session_ = std::make_unique<net::HttpSession>();
            session_->setResponseSerializer(net::HttpResponseSerializer::data());
            // Completions stay on the transfer thread, off the loading thread.
            session_->setCompletionQueue([](std::function<void()> work) { work(); });
        });
        net::HttpRequest page = request;
        page.maxBodyBytes = net::AnswerLimits::kPage;
        session_->dataTask(std::move(page),
                           [done](const net::HttpTaskPtr&, const net::HttpResult& result) { done(result); });
    };
}

CustomURLCache::~CustomURLCache() {
    if (session_) session_->cancelAllTasks();
}

std::optional<net::CachedURLResponse> CustomURLCache::cachedResponseForRequest(const net::HttpRequest& request) {
    if (request.method == "GET") return dataFromRequest(request);
    return net::URLCache::cachedResponseForRequest(request);
}

void CustomURLCache::removeCachedResponseForRequest(const net::HttpRequest& request) {
    net::URLCache::removeCachedResponseForRequest(request);
    removeFiles(request.url);
}

void CustomURLCache::removeAllCachedResponses() {
    net::URLCache::removeAllCachedResponses();
    deleteCacheFolder();
}

void CustomURLCache::deleteCacheFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(diskPath_ / kCacheFolder, ignored);
}

std::filesystem::path CustomURLCache::cacheFilePath(const std::string& fileName) {
    return pathInFolder(state_->folder, fileName);
}

std::string CustomURLCache::cacheRequestFileName(const std::string& url) { return Util::md5Hash(url); }

std::string CustomURLCache::cacheRequestOtherInfoFileName(const std::string& url) {
    return Util::md5Hash(url + "-otherInfo");
}

bool CustomURLCache::isFetching(const std::string& url) const {
    std::lock_guard lock(state_->mutex);
    return state_->responseDictionary.count(url) > 0;
}

void CustomURLCache::removeFiles(const std::string& url) {
    std::error_code ignored;
    std::filesystem::remove(cacheFilePath(cacheRequestFileName(url)), ignored);
    std::filesystem::remove(cacheFilePath(cacheRequestOtherInfoFileName(url)), ignored);
}

std::optional<net::CachedURLResponse> CustomURLCache::dataFromRequest(const net::HttpRequest& request) {
    const auto& url = request.url;
    const auto started = foundation::Date::now();
    auto bodyPath = cacheFilePath(cacheRequestFileName(url));
    auto infoPath = cacheFilePath(cacheRequestOtherInfoFileName(url));
    std::error_code error;
    if (std::filesystem::exists(bodyPath, error)) {
        auto info = foundation::PlistSerialization::readFile(infoPath);
        const auto storedAt = std::strtoll(stringIn(info ? &*info : nullptr, "time").c_str(), nullptr, 10);
        bool valid = cacheTime_ <= 0 || started.secondsSince1970 <= static_cast<double>(storedAt + cacheTime_);
        if (valid) {
            net::CachedURLResponse cached;
            cached.url = url;
            cached.data = foundation::AtomicFile::read(bodyPath).value_or("");
            cached.mimeType = stringIn(info ? &*info : nullptr, "MIMEType");
            cached.textEncodingName = stringIn(info ? &*info : nullptr, "textEncodingName");
            cached.expectedContentLength = static_cast<int64_t>(cached.data.size());
            return cached;
        }
        removeFiles(url);
    }
    if (!reachable_ || !reachable_()) return std::nullopt;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->responseDictionary.insert(url).second) return std::nullopt;  // a fetch is under way
    }
    fetch_(request,
           [state = state_, url, started](const net::HttpResult& result) { fetchEnded(state, url, started, result); });
    return std::nullopt;
}

void CustomURLCache::fetchEnded(const std::shared_ptr<FetchState>& state, const std::string& url,
                                foundation::Date started, const net::HttpResult& result) {
    bool answered = result.response.statusCode > 0 && !result.response.body.empty();
    if (answered) {
        char time[64];
        std::snprintf(time, sizeof time, "%f", started.secondsSince1970);
        foundation::PropertyList::Dictionary info{{"time", std::string(time)},
                                                  {"MIMEType", result.response.mimeType()},
                                                  {"textEncodingName", textEncodingName(result.response)}};
        foundation::PlistSerialization::writeFile(foundation::PropertyList(info),
                                                  pathInFolder(state->folder, cacheRequestOtherInfoFileName(url)));
        foundation::AtomicFile::write(pathInFolder(state->folder, cacheRequestFileName(url)), result.response.body);
    }
    // A failed fetch is forgotten too, so a later request tries again.
    std::lock_guard lock(state->mutex);
    state->responseDictionary.erase(url);
}
