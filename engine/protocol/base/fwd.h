#pragma once

// Forward declarations of the protocol base. The real-time stream records
// are defined with the real-time transports; they are declared as classes.
namespace protocol::base {

class EventListener;
class Manager;
class Message;
class Pool;
class Session;
class StreamCommand;
class StreamDataBatch;
class StreamStatusReport;
class Timer;

}  // namespace protocol::base
