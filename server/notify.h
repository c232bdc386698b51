// Tells the service manager that started the service how it is doing (systemd's readiness
// protocol: one datagram to the socket $NOTIFY_SOCKET names), so a unit of Type=notify is started
// once the port is open and stopping once the drain begins. Nothing is sent when no manager asked.
#pragma once

#include <string_view>

namespace leaderboard {

/// Sends `state` ("READY=1", "STOPPING=1", ...) to $NOTIFY_SOCKET when it is set. A manager that
/// cannot be reached is not the service's failure: the result only says whether it was told.
bool NotifyServiceManager(std::string_view state);

}  // namespace leaderboard
