// The systemd unit hookup installs. The service needs a Unix socket, its
// own runtime and state directories and, for real ports only, the right to
// reach I/O ports; everything else systemd can take away is taken away.
#include <string>

#include "install/service_manager.h"

namespace talvor::install {
namespace {

std::string quoted(const std::string& arg) {
    if (arg.find_first_of(" \t\"\\") == std::string::npos) return arg;
    std::string text = "\"";
    for (char c : arg) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
    }
    return text + "\"";
}

}  // namespace

std::string driver_command_line(const ServiceConfig& config) {
    std::string line = quoted(config.binary) + " --parameters " + quoted(config.parameters);
    if (config.real_ports) line += " --backend ports";
    if (!config.group.empty()) line += " --socket-group " + quoted(config.group);
    if (!config.user.empty()) line += " --user " + quoted(config.user);
    return line;
}

std::string unit_file_text(const ServiceConfig& config) {
    std::string text = "# The " + config.display_name + " service, written by hookup.\n";
    text += "[Unit]\nDescription=" + config.display_name +
            "\n\n"
            "[Service]\n"
            "Type=notify\n"
            "NotifyAccess=main\n"
            "ExecStart=" +
            driver_command_line(config) +
            "\n"
            "KillSignal=SIGTERM\n"
            "TimeoutStopSec=10\n"
            "\n"
            "# Its own user, with nothing of the system's it does not need.\n"
            "DynamicUser=yes\n";
    if (!config.group.empty()) {
        // Members of this group open the device: the socket is made theirs.
        text += "SupplementaryGroups=" + config.group + "\n";
    }
    text +=
        "RuntimeDirectory=talvor\n"
        "RuntimeDirectoryMode=0755\n"
        "RuntimeDirectoryPreserve=no\n"
        "StateDirectory=talvor\n"
        "StateDirectoryMode=0750\n"
        "UMask=0027\n"
        "NoNewPrivileges=yes\n"
        "ProtectSystem=strict\n"
        "ProtectHome=yes\n"
        "PrivateTmp=yes\n"
        "PrivateNetwork=yes\n"
        "PrivateIPC=yes\n"
        "IPAddressDeny=any\n"
        "RestrictAddressFamilies=AF_UNIX\n"
        "RestrictNamespaces=yes\n"
        "RestrictRealtime=yes\n"
        "RestrictSUIDSGID=yes\n"
        "LockPersonality=yes\n"
        "MemoryDenyWriteExecute=yes\n"
        "RemoveIPC=yes\n"
        "PrivateMounts=yes\n"
        "ProtectHostname=yes\n"
        "ProtectClock=yes\n"
        "ProtectKernelTunables=yes\n"
        "ProtectKernelModules=yes\n"
        "ProtectKernelLogs=yes\n"
        "ProtectControlGroups=yes\n"
        "ProtectProc=invisible\n"
        "ProcSubset=pid\n"
        "KeyringMode=private\n"
        "DevicePolicy=closed\n"
        "SystemCallArchitectures=native\n"
        "SystemCallErrorNumber=EPERM\n";
    if (config.real_ports) {
        // ioperm needs CAP_SYS_RAWIO, which a private /dev or user namespace
        // would take away again.
        text +=
            "CapabilityBoundingSet=CAP_SYS_RAWIO\n"
            "AmbientCapabilities=CAP_SYS_RAWIO\n"
            "SystemCallFilter=@system-service ioperm iopl\n"
            "SystemCallFilter=~@resources @obsolete\n";
    } else {
        // The modelled board needs no privilege at all. A private user
        // namespace would hide the device group, so it is used only without one.
        text +=
            "CapabilityBoundingSet=\n"
            "AmbientCapabilities=\n"
            "PrivateDevices=yes\n";
        if (config.group.empty()) text += "PrivateUsers=yes\n";
        text +=
            "SystemCallFilter=@system-service\n"
            "SystemCallFilter=~@resources @obsolete\n";
    }
    text += "\n[Install]\nWantedBy=multi-user.target\n";
    return text;
}

}  // namespace talvor::install
