// The show's mutable state lives in one structure per scene and per layer; a
// structure goes back to its program-start value as a whole, so that no field
// can be forgotten.
#pragma once
#include <new>
#include <type_traits>

namespace vantor {

// Zero, then the structure's own initial values: what static storage holds
// when the program starts.
template <class State> void restart(State& state) {
    static_assert(std::is_trivially_destructible_v<State>);
    ::new (static_cast<void*>(&state)) State();
}

} // namespace vantor
