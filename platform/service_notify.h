#pragma once
// Tells the service manager that started us how the start went, on the
// socket named by $NOTIFY_SOCKET ("READY=1", "ERRNO=1450", "STATUS=...").
// Without that variable nothing is sent.
#include <string>

namespace talvor::platform {

void notify_service_manager(const std::string& state);

}  // namespace talvor::platform
