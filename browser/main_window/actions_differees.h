// The busy flag's rule: while a page is being filled, a folder reload, a thumbnail-size change
// and a wheel step wait, and run once the page is done (the latest request of each kind).
// Window and thumbnail-area resizes do not wait: they start a new fill, which the fill job
// makes safe.
#pragma once

#include <functional>
#include <map>

namespace vistarel::browser {

enum class ActionDifferee { RechargerDossier = 0, ChangerTaille = 1, PasMolette = 2 };

class TActionsDifferees {
public:
    // Runs the action now when not busy; otherwise keeps it, replacing an earlier one of the
    // same kind.
    void Demander(ActionDifferee type, std::function<void()> action);
    // Going idle runs the kept actions in kind order; one of them may make the page busy
    // again (a reload fills a page), and the rest then wait for that fill.
    void DefinirOccupe(bool occupe);
    bool Occupe() const { return occupe_; }
    bool EnAttente(ActionDifferee type) const { return enAttente_.count(type) != 0; }

private:
    bool occupe_ = false;
    std::map<ActionDifferee, std::function<void()>> enAttente_;
};

} // namespace vistarel::browser
