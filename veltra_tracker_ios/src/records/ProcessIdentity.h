#pragma once
#include <string>

namespace veltra {

// The start id and device model that every tracker message carries. Set
// once by the tracker's start-up, before any message is built; empty
// before that.
std::string processStartId();
std::string processDeviceModel();
void setProcessStartId(const std::string& startId);
void setProcessDeviceModel(const std::string& model);

}  // namespace veltra
