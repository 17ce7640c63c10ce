#pragma once
// What every call into the Postlark mail library needs. The library serves one call at a time
// and keeps its transport security and cancel check between calls, while the program calls it
// from more than one thread (a split's deliveries, the Options page's connection test).
#include <cstdint>
#include <string>

namespace qtxfs {

class RunControl;

// The library to oneself, from construction to destruction.
class MailLibraryTurn {
public:
    // Waits for the library, giving up when the control (if any) is cancelled meanwhile.
    explicit MailLibraryTurn(RunControl* control);
    ~MailLibraryTurn();
    MailLibraryTurn(const MailLibraryTurn&) = delete;
    MailLibraryTurn& operator=(const MailLibraryTurn&) = delete;

    bool Held() const { return held_; }

private:
    bool held_ = false;
};

// Hooks the run control (if any) into the library's network waits while it lives.
class MailCancelHook {
public:
    explicit MailCancelHook(RunControl* control);
    ~MailCancelHook();
    MailCancelHook(const MailCancelHook&) = delete;
    MailCancelHook& operator=(const MailCancelHook&) = delete;

private:
    bool active_;
};

// The library's text for a code it returned; empty when it does not know the code.
std::u16string MailLibraryErrorText(std::int32_t code);

}  // namespace qtxfs
