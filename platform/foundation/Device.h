#pragma once
#include <mutex>
#include <string>

namespace foundation {

// Facts about the device the application runs on, as the platform reports
// them. Defaults describe an iPad with a 1024 x 768 point screen; tests may
// replace them.
class Device {
public:
    struct Facts {
        std::string model = "iPad";
        std::string localizedModel = "iPad";
        std::string name = "Korvanta iPad";  // the user-given device name
        std::string systemName = "iOS";
        std::string systemVersion = "9.3";
        // What the platform hands out for the Wi-Fi MAC address: a fixed
        // text, so the address cannot serve to track the device.
        std::string macAddress = "02:00:00:00:00:00";
        // The identifier shared by one maker's applications on this device.
        std::string identifierForVendor = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
        // All zeros, as the platform hands it out while the user limits ad tracking.
        std::string advertisingIdentifier = "00000000-0000-0000-0000-000000000000";
        double screenWidth = 1024;  // points, landscape
        double screenHeight = 768;
        double screenScale = 2;
    };

    static Facts current();
    static void setCurrentForTesting(const Facts& facts);
    static void resetForTesting();
};

}  // namespace foundation
