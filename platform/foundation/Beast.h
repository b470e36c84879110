#pragma once
// The one way to include Boost.Beast (see Asio.h for why the order matters).
#include "platform/foundation/Asio.h"
#include <boost/beast.hpp>
