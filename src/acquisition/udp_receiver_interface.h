#pragma once
// Receives the datagrams of one UDP port on a listener thread and hands each one, as text, to a
// message router.

#include "acquisition/receiver_interface.h"

namespace skv {

// connect() binds the socket and fails when it cannot be bound; is_running() also turns false
// after an unrecoverable socket error.
class UDPReceiverInterface : public ReceiverInterface {};

}  // namespace skv
