/*
 * Holds the values the main window reflects and announces every assignment through its own signal,
 * without comparing to the old value. Setters assert the main thread first. Session rows are
 * addressed by grid row number and stored shifted down by firstSessionRow.
 */
#include "MainWindowFacts.h"

#include "base/MainThreadOnly.h"

#include <stdexcept>

namespace sentrovel {

void MainWindowFacts::setWebServerRunning(bool running) {
    assertMainThread();
    webServerRunning_ = running;
    Q_EMIT webServerRunningChanged();
}

void MainWindowFacts::setPublicAddress(std::string address) {
    assertMainThread();
    publicAddress_ = std::move(address);
    Q_EMIT publicAddressChanged();
}

void MainWindowFacts::setLocalAddress(std::string address) {
    assertMainThread();
    localAddress_ = std::move(address);
    Q_EMIT localAddressChanged();
}

void MainWindowFacts::setIpStatusCode(IpStatusCode code) {
    assertMainThread();
    ipStatus_.code = code;
    Q_EMIT ipStatusCodeChanged();
}

void MainWindowFacts::stampIpStatus(IpStatusTime which, WallTime when) {
    assertMainThread();
    // which is a member pointer such as &IpStatusFacts::lastCheck, so this one setter stamps any
    // of the four times.
    ipStatus_.*which = when;
    Q_EMIT ipStatusTimesChanged();
}

const SessionRowFacts& MainWindowFacts::sessionRow(int row) const {
    if (!isSessionRow(row))
        throw std::out_of_range("session row " + std::to_string(row));
    // Grid row 1 maps to element 0 and row 20 to element 19 of the 20-element array.
    return sessionRows_[static_cast<std::size_t>(row - firstSessionRow)];
}

SessionRowFacts& MainWindowFacts::row(int row) {
    // Goes through the const lookup so the range check and its throw live in one place.
    return const_cast<SessionRowFacts&>(std::as_const(*this).sessionRow(row));
}

void MainWindowFacts::setSessionRow(int row, SessionRowFacts facts) {
    assertMainThread();
    this->row(row) = std::move(facts);
    Q_EMIT sessionRowChanged(row);
}

void MainWindowFacts::clearSessionRows() {
    for (int row = firstSessionRow; row <= lastSessionRow; ++row)
        setSessionRow(row, {});
}

} // namespace sentrovel
