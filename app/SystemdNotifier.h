#pragma once

// Tells systemd how a service (Type=notify) is doing: ready once the start-up
// routine has finished, stopping when the shut-down begins, so `systemctl start`
// returns when the engine serves and `systemctl stop` waits for the closing banner.
// Outside a service (no NOTIFY_SOCKET) nothing is sent.
class SystemdNotifier {
public:
    void ready() const;
    void stopping() const;
};
