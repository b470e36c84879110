#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "NetworkService/API/WNRequest.h"
#include "NetworkService/Model/WNDataModel.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Stack.h"
#include "platform/foundation/RunLoop.h"

namespace fuzzsupport {

// Reads every value handed to it: what views take from a record.
template <class... Values>
void Read(const Values&...) {}

// Server replies through the interfaces that turn them into records: the
// store and the user defaults of a run live in a folder of its own (never
// the user's data folder), removed when the run ends.
class ModelReplies {
public:
    // The store is made on the first call.
    static void setUp(const std::string& name) {
        static const bool ready = [&name] {
            static const auto home =
                std::filesystem::temp_directory_path() / ("fuzz-" + name + "-" + std::to_string(getpid()));
            std::filesystem::remove_all(home);
            std::filesystem::create_directories(home);
            setenv("WN_HOME", home.c_str(), 1);
            auto& stack = coredata::Stack::shared();  // made first, so it outlives the clean-up below
            std::atexit([] {
                coredata::Stack::shared().cleanUp();
                std::error_code ignored;
                std::filesystem::remove_all(home, ignored);
            });
            return !stack.setupWithStoreFile(home / "Database.sqlite", WNDataModel::make());
        }();
        if (!ready) std::abort();
    }

    // An input is one byte that picks the request, then the reply; none
    // when the reply is not JSON.
    struct Picked {
        unsigned choice;
        nlohmann::json reply;
    };
    static std::optional<Picked> pick(const std::string& run, const uint8_t* data, size_t size) {
        if (size == 0) return std::nullopt;
        setUp(run);
        auto reply = nlohmann::json::parse(data + 1, data + size, nullptr, /*allow_exceptions=*/false);
        if (reply.is_discarded()) return std::nullopt;
        return Picked{data[0], std::move(reply)};
    }

    // What a request does with a reply that arrived: an object it accepts is
    // parsed into records, one it refuses read as an error.
    static void deliver(WNRequest& request, const nlohmann::json& reply) {
        if (!reply.is_object()) return;
        if (request.validateData(reply))
            request.parseModel(reply);
        else
            request.parseError(reply, nullptr);
    }

    // After an input: the store writes it queued are done, their completions
    // have run and no row stays in memory, so inputs do not pile up.
    static void settle() {
        auto& context = coredata::Stack::shared().defaultContext();
        context.saveToPersistentStoreAndWait();
        while (foundation::RunLoop::main().poll() > 0) {}
        context.reset();
    }
};

}  // namespace fuzzsupport
