#include "peer_stream.h"

namespace rtmfplib_client {

peer_stream2* to_peer_stream2(peer_stream2* stream) { return stream; }

}  // namespace rtmfplib_client
