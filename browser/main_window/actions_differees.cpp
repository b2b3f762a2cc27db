/*
 * Runs actions at once when idle and holds them while busy, keeping just the latest of each type.
 */
#include "browser/main_window/actions_differees.h"

namespace vistarel::browser {

void TActionsDifferees::Demander(ActionDifferee type, std::function<void()> action) {
    // Calling an empty std::function would throw.
    if (!action)
        return;
    if (occupe_) {
        enAttente_[type] = std::move(action);
        return;
    }
    action();
}

void TActionsDifferees::DefinirOccupe(bool occupe) {
    occupe_ = occupe;
    // Each action leaves the list before it runs, so it may queue others or set the busy state
    // again, which stops the loop and keeps the rest waiting.
    while (!occupe_ && !enAttente_.empty()) {
        auto action = std::move(enAttente_.begin()->second);
        enAttente_.erase(enAttente_.begin());
        action();
    }
}

} // namespace vistarel::browser
