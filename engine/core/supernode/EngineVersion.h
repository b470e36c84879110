#pragma once

namespace core::supernode {

// Engine version 0.9.86 (number 986): module id, user agents, server texts.
constexpr int kEngineVersionMajor = 0;
constexpr int kEngineVersionMinor = 9;
constexpr int kEngineVersionPatch = 86;
constexpr int kEngineVersionNumber = 986;

}  // namespace core::supernode
