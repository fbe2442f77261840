#pragma once

#include "IpStatusTable.h"
#include "base/Clock.h"

#include <QObject>
#include <array>
#include <optional>
#include <string>

namespace sentrovel {

// One session of the sessions grid as the web server reported it. A row is free
// while it has no start.
struct SessionRowFacts {
    std::optional<WallTime> started;
    std::string sessionId;
    std::string address;
    std::string port;
    std::string user;
    std::optional<WallTime> lastAccess;

    bool taken() const { return started.has_value(); }
};

// The IP checkout's last outcome and when each kind of run last happened.
struct IpStatusFacts {
    IpStatusCode code = IpStatusCode::Checking;
    std::optional<WallTime> lastCheck, lastUpdate, lastError, lastException;
};

// What the engine knows and the main window shows, without a word of text: the
// presenter turns these into the window's texts. Every change is announced, also
// one that sets the value it had. Main thread only.
class MainWindowFacts : public QObject {
    Q_OBJECT

public:
    static constexpr int firstSessionRow = 1; // row 0 of the grid is its title
    static constexpr int lastSessionRow = 20;
    static bool isSessionRow(int row) { return row >= firstSessionRow && row <= lastSessionRow; }

    bool webServerRunning() const { return webServerRunning_; }
    void setWebServerRunning(bool running);

    const std::string& publicAddress() const { return publicAddress_; }
    void setPublicAddress(std::string address);
    const std::string& localAddress() const { return localAddress_; }
    void setLocalAddress(std::string address);

    const IpStatusFacts& ipStatus() const { return ipStatus_; }
    void setIpStatusCode(IpStatusCode code);
    using IpStatusTime = std::optional<WallTime> IpStatusFacts::*;
    void stampIpStatus(IpStatusTime which, WallTime when);

    // Rows outside firstSessionRow to lastSessionRow throw std::out_of_range.
    const SessionRowFacts& sessionRow(int row) const;
    void setSessionRow(int row, SessionRowFacts facts);
    void clearSessionRows();

Q_SIGNALS:
    void webServerRunningChanged();
    void publicAddressChanged();
    void localAddressChanged();
    void ipStatusCodeChanged();
    void ipStatusTimesChanged();
    void sessionRowChanged(int row);

private:
    SessionRowFacts& row(int row);

    bool webServerRunning_ = false;
    std::string publicAddress_;
    std::string localAddress_;
    IpStatusFacts ipStatus_;
    std::array<SessionRowFacts, lastSessionRow> sessionRows_{};
};

} // namespace sentrovel
