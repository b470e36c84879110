#pragma once
#include <functional>

// Gives the port of the engine's local HTTP server when a URL is built: 0
// while the engine is not started. The wrapper's companions read it through
// this so they never hold on to a wrapper object that may be released first.
using RvnPortSource = std::function<int()>;
