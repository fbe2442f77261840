#pragma once

namespace sentrovel {

// The groups of settings that Engine::applySettings puts into effect; always carried
// out in the order web server state, authentication mode, IP checkout, saved, local
// accounts saved. The numbers are the groups' weights in that routine.
enum class ApplyFlag : int {
    WriteSettings = 1,
    WebServerState = 2,
    RearmIpCheckout = 4,
    SaveLocalAccounts = 8,
    AuthModeButtons = 16,
};

// A set of groups, written as `ApplyFlag::A | ApplyFlag::B`.
class ApplyFlags {
public:
    constexpr ApplyFlags(ApplyFlag flag) : bits_(static_cast<int>(flag)) {}
    static constexpr ApplyFlags all() { return ApplyFlags(31); }

    constexpr bool has(ApplyFlag flag) const { return (bits_ & static_cast<int>(flag)) != 0; }
    constexpr ApplyFlags operator|(ApplyFlags other) const { return ApplyFlags(bits_ | other.bits_); }

private:
    explicit constexpr ApplyFlags(int bits) : bits_(bits) {}
    int bits_;
};

constexpr ApplyFlags operator|(ApplyFlag a, ApplyFlag b) {
    return ApplyFlags(a) | b;
}

} // namespace sentrovel
