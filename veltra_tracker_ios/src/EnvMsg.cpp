#include "veltra_tracker_ios/src/EnvMsg.h"

#include "veltra_tracker_ios/src/MsgFields.h"
#include "veltra_tracker_ios/src/TrackerHelpers.h"
#include "veltra_tracker_ios/src/records/Environment.h"
#include "veltra_tracker_ios/src/records/ProcessIdentity.h"

namespace veltra {
namespace {

// Adds key with value + unit when value is not empty.
void addIfSet(MsgFields::Properties* props, const std::string& key, const std::string& value, const char* unit = "") {
    if (!value.empty()) MsgFields::addProperty(props, key, value + unit);
}

void setIfSet(const std::string& value, const std::function<void(const std::string&)>& set) {
    if (!value.empty()) set(value);
}

}  // namespace

EnvMsg::EnvMsg(const Environment& record, int32_t ext, int32_t priority) : RequestMsg(MsgKinds::Env, ext, priority) {
    buildMessage(record);
}

EnvMsg::EnvMsg(const msg::EnvironmentRequest& request, int32_t ext, int32_t priority)
    : RequestMsg(MsgKinds::Env, request, ext, priority) {}

void EnvMsg::fn_BuildVer(msg::CommonMsg_Version* (msg::EnvironmentRequest::*target)(), const Version& version) {
    if (!version.hasRequiredFields()) return;
    if (version.version.empty())
        trackerLog(kind_.name, "%s:%d,%d,%d", "fn_BuildVer", version.major, version.minor, version.patch);
    MsgFields::fillVersion((request_.*target)(), version);
}

void EnvMsg::buildMessage(const Environment& record) {
    msg::EnvironmentRequest& r = request_;
    auto* props = r.mutable_props();
    r.set_current_time(uint64_t(record.timestamp));
    r.set_start_id(processStartId());
    r.set_hardware_type(processDeviceModel());
    if (!record.bootup.startId.empty()) r.set_start_time(uint64_t(record.bootup.bootTime));
    setIfSet(record.hardware.vendor.name, [&](auto& v) { r.set_product_vendor(v); });
    fn_BuildVer(&msg::EnvironmentRequest::mutable_build_version, record.hardware.vendor.buildVersion);
    setIfSet(record.hardware.model, [&](auto& v) { r.set_product_model(v); });
    fn_BuildVer(&msg::EnvironmentRequest::mutable_hardware_version, record.hardware.hardwareVersion);
    setIfSet(record.network.macAddress, [&](auto& v) { r.set_mac_address(v); });
    setIfSet(record.os.typeText(), [&](auto& v) { r.set_os_type(v); });
    r.set_is_root(record.os.root);
    fn_BuildVer(&msg::EnvironmentRequest::mutable_os_version, record.os.systemVersion);
    setIfSet(record.os.cpVersion, [&](auto& v) { r.set_cp_version(v); });
    fn_BuildVer(&msg::EnvironmentRequest::mutable_kernel_version, record.os.kernelVersion);
    fn_BuildVer(&msg::EnvironmentRequest::mutable_ui_version, record.os.uiVersion);
    addIfSet(props, "release_branch", record.os.releaseBranch);
    setIfSet(record.network.ipAddress, [&](auto& v) { r.set_ip_address(v); });
    addIfSet(props, "wifi_ssid", record.network.wifiSsid);
    r.set_network_type(record.network.typeText());
    for (const SimCard& card : record.phone.simCards) {
        msg::CommonMsg_SimCard* target = r.add_cards();
        if (!card.imei.empty()) {
            target->set_imei(card.imei);
            trackerLog(kind_.name, "%s:set_imei:%s", "buildMessage", card.imei.c_str());
        }
        addIfSet(target->mutable_props(), "fimei", card.secondImei);
        setIfSet(card.number, [&](auto& v) { target->set_number(v); });
        setIfSet(card.carrierOperator, [&](auto& v) { target->set_carrier_operator(v); });
        setIfSet(card.networkType, [&](auto& v) { target->set_network_type(v); });
    }
    addIfSet(props, "zento_uid", record.phone.userId);
    addHardwareProperties(record);
    r.set_battery_status(uint32_t(record.hardware.battery.status));
    addIfSet(props, "battery_temperature", record.hardware.battery.temperature);
    MsgFields::addProperty(props, "battery_charging", record.hardware.battery.charging ? "true" : "false");
    MsgFields::addProperty(props, "app_info", record.appInfo);
}

void EnvMsg::addHardwareProperties(const Environment& record) {
    auto* props = request_.mutable_props();
    const Hardware& hardware = record.hardware;
    addIfSet(props, "cpu_version", hardware.cpu.version);
    if (hardware.cpu.cores > 0) {
        msg::CommonMsg_Property* cores = props->Add();
        cores->set_key("cpu_cores");
        cores->set_intvalue(uint32_t(hardware.cpu.cores));
    }
    addIfSet(props, "cpu_maxFrequency", hardware.cpu.maxFrequency, "KHz");
    for (size_t i = 0; i < hardware.screens.size(); ++i) {
        std::string prefix = "screen_" + std::to_string(i);
        addIfSet(props, prefix + "_widthPixel", hardware.screens[i].widthPixel);
        addIfSet(props, prefix + "_heightPixel", hardware.screens[i].heightPixel);
    }
    addIfSet(props, "memory_capacity", hardware.storage.memory.capacity, "KB");
    addIfSet(props, "InnerStorage_capacit", hardware.storage.innerStorage.capacity, "KB");
    addIfSet(props, "InnerStorage_totalUsed", hardware.storage.innerStorage.totalUsed, "KB");
    for (size_t i = 0; i < hardware.storage.externalStorages.size(); ++i) {
        std::string prefix = "externalStorage_" + std::to_string(i);
        addIfSet(props, prefix + "_capacity", hardware.storage.externalStorages[i].capacity, "KB");
        addIfSet(props, prefix + "totalUsed", hardware.storage.externalStorages[i].totalUsed, "KB");
    }
    for (size_t i = 0; i < hardware.cameras.size(); ++i) {
        std::string prefix = "camera_" + std::to_string(i);
        addIfSet(props, prefix + "_Loc", hardware.cameras[i].location);
        addIfSet(props, prefix + "_Pixel", hardware.cameras[i].pixel, "WPixel");
    }
}

}  // namespace veltra
