#pragma once
#include <any>
#include <memory>
#include <vector>

// The rows of one entity class among a request's parsed rows, in order.
namespace WNRows {

template <class T>
std::vector<std::shared_ptr<T>> of(const std::vector<std::any>& rows) {
    std::vector<std::shared_ptr<T>> typed;
    for (const auto& row : rows)
        if (auto* item = std::any_cast<std::shared_ptr<T>>(&row)) typed.push_back(*item);
    return typed;
}

}  // namespace WNRows
