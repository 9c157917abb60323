#pragma once
// Tells the service manager that started us how the start went, on the
// socket named by $NOTIFY_SOCKET ("READY=1", "ERRNO=1450", "STATUS=...").
// Without that variable nothing is sent.
#include <string>

namespace talvor::platform {

void notify_service_manager(const std::string& state);

// Connects to the manager's socket now and keeps the connection for later
// notices, so that they still arrive after the service has given up the
// rights that reaching the socket needs.
void connect_service_manager();

}  // namespace talvor::platform
