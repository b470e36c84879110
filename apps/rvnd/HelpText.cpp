#include "apps/rvnd/HelpText.h"

#include "engine/core/supernode/Enviroment.h"
#include "engine/entrance/MainService.h"
#include "engine/entrance/StartupDefaults.h"

namespace rvnd {
namespace {

struct Name {
    std::string pair;  // "name=default"
    const char* meaning;
};

std::string WithDefault(const char* name) {
    return std::string(name) + "=" + std::string(core::entrance::StartupDefaults::ValueOf(name));
}

std::string Columns(const Name& name) {
    std::string line = "  " + name.pair;
    line.append(line.size() < 22 ? 22 - line.size() : 1, ' ');
    return line + name.meaning + "\n";
}

}  // namespace

std::string UsageLine() { return "usage: rvnd [START-UP-TEXT] [-f START-UP-FILE] | rvnd --help\n"; }

std::string HelpText() {
    const Name names[] = {
        {WithDefault("port"), "local HTTP port, 0-65535 (also http_port); when busy 6188, then any free port; 0: any"},
        {"address=127.0.0.1", "address the local HTTP API listens on"},
        {"data_dir=", "folder for block files (rvn-buckets) and cached segments; empty: memory only"},
        {WithDefault("log_type"), "log outputs, added up: 1 standard output, 2 standard error, 4 log_file"},
        {"log_file=", "log file, written when log_type has 4"},
        {"log_level=254", "level mask, added up: 1 trace, 2 info, 4 warning, 8 error, 16 fatal"},
        {"proxy=", "HTTP proxy URL for the engine's CDN requests; empty: direct"},
        {"share_address=", "address the websocket share server listens on; empty: the address above"},
        {"upnp=0", "1: map the share server's port on the gateway (UPnP IGD, then NAT-PMP)"},
        {"upnp_ssdp_address=127.0.0.1", "where the gateway search goes (239.255.255.250 on a real network)"},
        {"upnp_gateway=", "the gateway NAT-PMP asks and search replies come from; empty: the default route's"},
        {"selector_host=", "host:port of the P2P selector; empty: the built-in loopback host"},
        {WithDefault("app_id"), "application id; 3 keeps the local HTTP API on 127.0.0.1"},
        {WithDefault("ostype"), "system type reported to the service"},
        {WithDefault("hwtype"), "device type reported to the service"},
        {"mmdsize=", "MiB of block data kept in memory; empty: the built-in limit"},
        {"channel_max_count=3", "channels open at once"},
        {"enable_rtl_stream=0",
         "1: rtmp URLs open real-time streams, served on \"/stream\" paths as FLV or TS and over RTSP"},
        {"dcache_enabled=0", "keep finished segments in a cache folder (dcache_dir, dcache_capacity)"},
        {"media_dir=", "folder whose media /play/local may serve, besides data_dir and dcache_dir"},
        {"download_dir=", "folder offline downloads are written to (also media_dir); empty: data_dir/rvn-downloads"},
    };
    std::string text = UsageLine();
    text += "\nRuns the media engine alone, serving its local HTTP API until SIGINT or SIGTERM.\n";
    text += "\nSTART-UP-TEXT is \"name=value&name=value...\": names in any case, values URL-encoded,\n";
    text += "a later pair wins. Names and what applies when one is left out:\n";
    for (const Name& name : names) text += Columns(name);
    for (const auto& host : core::supernode::Enviroment::kServiceHostNames) {
        text += Columns({std::string(host.startupName) + "=" + host.serviceKey, host.meaning});
    }
    text += "\nThe first line of START-UP-FILE (default ";
    text += core::entrance::MainService::kDefaultStartupFile;
    text += "), when it exists,\noverrides the text name by name.\n";
    text += "\nExample:\n  rvnd \"port=7000&data_dir=/tmp/rvn&log_type=4&log_file=/tmp/rvn/rvn.log\"\n";
    text += "\nWith enable_rtl_stream=1 the port also speaks RTSP 1.0 (RTP/AVP over UDP unicast;\n";
    text += "RTP and RTCP from local port pairs in 50000-59999), e.g.\n";
    text +=
        "  ffplay -rtsp_transport udp \"rtsp://127.0.0.1:PORT/stream?enc=raw&debuglink=1&url=rtmp://HOST/live/NAME\"\n";
    text += "\nThe log: by default every engine line goes to standard output. log_type=4 with\n";
    text += "log_file=PATH writes it to PATH instead; log_type=5 to both. RVN_LOG_LEVEL and\n";
    text += "RVN_LOG_FILE in the environment apply where the text has no log_level or log_file.\n";
    text += "\nExit status: 0 after a clean stop or --help, 1 when start-up failed, 2 on bad arguments.\n";
    return text;
}

}  // namespace rvnd
