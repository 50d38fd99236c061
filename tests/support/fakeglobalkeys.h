#pragma once

#include "desktop/globalkeys.h"

#include <QList>

namespace tarvelo::testing {

// A desktop's key bindings without a desktop: combinations that `heldElsewhere` names are
// refused, as when another program holds them; every other one is taken. press() is the
// user pressing a combination: it reaches the program only if the program took it.
class FakeGlobalKeys final : public desktop::GlobalKeys
{
public:
    struct Combination
    {
        int modifiers;
        int key;
        bool operator==(const Combination &) const = default;
    };

    std::vector<bool> grab(const std::vector<desktop::KeyBinding> &bindings) override
    {
        std::vector<bool> answers;
        for (const desktop::KeyBinding &b : bindings) {
            const Combination c { b.modifiers, b.key };
            const bool free = !heldElsewhere.contains(c);
            if (free)
                taken.append({ b.id, c });
            answers.push_back(free);
        }
        return answers;
    }

    void press(int modifiers, int key)
    {
        for (const auto &[id, c] : taken) {
            if (c == Combination { modifiers, key } && pressed)
                pressed(id);
        }
    }

    QList<Combination> heldElsewhere;
    QList<std::pair<int, Combination>> taken;
};

} // namespace tarvelo::testing
