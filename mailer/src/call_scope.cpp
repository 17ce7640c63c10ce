#include "call_scope.h"

namespace postlark {
namespace {

thread_local CallScope* t_current = nullptr;

}  // namespace

CallScope::CallScope(CancelCheckFn check, void* context, std::u16string bodyReplacement)
    : check_(check), context_(context), bodyReplacement_(std::move(bodyReplacement)), outer_(t_current) {
    t_current = this;
}

CallScope::~CallScope() { t_current = outer_; }

CallScope* CallScope::Current() { return t_current; }

void CallScope::Record(int32_t code, const std::string* detail) {
    lastError_ = code;
    records_.push_back({code, detail ? std::optional<std::string>(*detail) : std::nullopt});
}

}  // namespace postlark
