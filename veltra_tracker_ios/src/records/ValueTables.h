#pragma once
#include <cstdint>
#include <string>

namespace veltra {

// The fixed texts that the tracker reports for its small integer codes, so
// that the collector receives the same words from every client. Each code
// table gives the empty text for a code it does not list; each check list
// answers whether a text equals one of its entries byte for byte.
namespace ValueTables {

std::string PlayMode(int32_t code);
std::string NetworkModel(int32_t code);
std::string BitStream(int32_t code);
std::string VideoType(int32_t code);
std::string UserType(int32_t code);
std::string StartType(int32_t code);
std::string OperationMethod(int32_t code);
std::string BufferCause(int32_t code);
std::string FailCause(int32_t code);
std::string EventResult(int32_t code);
std::string OsType(int32_t code);
std::string PropName(int32_t code);
std::string EventName(int32_t code);
std::string AppName(int32_t code);
std::string UIName(int32_t code);
std::string AppStore(int32_t code);

// Property names that may be given only by code; a free name equal to one
// is reported with "ERR:" in front. Differs from PropName in one entry:
// it holds "searchEngine" where PropName code 2 gives "searchEgine".
bool isReservedPropName(const std::string& name);
// Application names that may be given only by code (either table).
bool isListedAppName(const std::string& name);
bool isListedUIName(const std::string& name);

}  // namespace ValueTables
}  // namespace veltra
