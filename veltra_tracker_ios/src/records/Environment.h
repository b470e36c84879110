#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "veltra_tracker_ios/src/records/Action.h"
#include "veltra_tracker_ios/src/records/Version.h"

namespace veltra {

// The device as the environment report describes it. Only a few members
// are known on this platform (model, system, network type, boot time, one
// SIM card entry); the rest keep their start values and are sent only when
// something sets them. Members named "reserved" keep the report's layout
// and carry nothing yet.

struct Vendor {
    std::string name;  // product vendor
    Version buildVersion;
};

struct CpuCore {
    std::string name;
};

struct Cpu {
    std::string name;
    std::string version;
    std::string architecture;
    int32_t cores = 0;
    std::string maxFrequency;  // KHz, as text
    std::vector<CpuCore> coreList;
};

struct Memory {
    std::string name;
    std::string type;
    std::string capacity;  // KB, as text
    std::string totalUsed;
    PropMap props;
};

struct InnerStorage {
    std::string name;
    std::string type;
    std::string capacity;   // KB, as text
    std::string totalUsed;  // KB, as text
    PropMap props;
    std::string path;
};

struct Storage {
    Memory memory;
    InnerStorage innerStorage;
    std::vector<InnerStorage> externalStorages;
};

struct Screen {
    std::string name;
    std::string type;
    std::string resolution;
    int32_t density = 0;
    std::string widthPixel;
    std::string heightPixel;
};

struct CameraInfo {
    std::string location;
    std::string name;
    std::string type;
    std::string pixel;  // in units of ten thousand pixels, as text
};

struct Battery {
    std::string name;
    std::string type;
    std::string capacity;
    std::string temperature;
    int32_t status = -1;
    bool charging = false;
};

struct Hardware {
    Vendor vendor;
    int32_t reservedNumber = 0;
    Version hardwareVersion;
    Cpu cpu;
    Storage storage;
    std::vector<Screen> screens;
    std::vector<CameraInfo> cameras;
    std::string model;  // the device model
    std::string reservedText;
    Battery battery;
};

struct OS {
    int32_t type = 0;  // operating-system code: 0 Android, 1 iOS
    bool root = false;
    Version systemVersion;
    std::string cpVersion;
    Version kernelVersion;
    Version uiVersion;
    std::string releaseBranch;

    // The text of the type through the operating-system table.
    std::string typeText() const;
};

struct Network {
    int32_t type = -1;  // 1 Wi-Fi, 0 mobile data, -1 none or unknown
    std::string ipAddress;
    std::string macAddress;
    std::string reservedText;
    std::string wifiSsid;

    // "WIFI", "MOBILE" or "UNKNOWN".
    std::string typeText() const;
};

struct Bootup {
    int64_t bootTime = 0;  // ms since the epoch
    std::string startId;   // device id, "_", boot time
};

struct SimCard {
    std::string carrierOperator;
    std::string networkType;
    std::string imei;
    std::string secondImei;
    std::string reservedText;
    std::string number;
};

struct Phone {
    std::vector<SimCard> simCards;
    std::string reservedText;
    std::string userId;  // the maker's user id
};

struct Environment {
    int64_t timestamp = 0;  // ms since the epoch, when the record was filled
    Hardware hardware;
    OS os;
    Network network;
    Bootup bootup;
    PropMap props;
    int32_t reservedNumber = 0;
    // The device booted since the last environment report, which decides
    // whether a report is made.
    bool newBoot = true;
    Phone phone;
    bool reservedFlag = false;
    std::string appInfo;  // never filled on this platform, sent all the same
};

}  // namespace veltra
