#pragma once
// The one way to include Boost.Asio. Boost 1.74's awaitable.hpp uses
// std::exchange without including <utility>, which g++ 12 rejects under C++20.
#include <utility>

#include <boost/asio.hpp>
