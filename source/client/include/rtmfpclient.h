#pragma once

// The client objects of the RTMFP library in one include.
#include "client_lock.h"
#include "client_object_base.h"
#include "farpeer_invoke_handler.h"
#include "net_status_event.h"
#include "peer_listener.h"
#include "peer_statistics.h"
#include "peer_stream.h"
#include "rawmessage_handler.h"
#include "server_connection.h"
