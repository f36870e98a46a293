#pragma once

#include <functional>
#include <utility>

// A value with a getter and a setter behind it, so that form code can read and write
// `Draw2D->Caption = "..."` while the setter updates the window that shows it.
template <typename T>
class Property {
public:
    Property(std::function<T()> get, std::function<void(const T&)> set)
        : get_(std::move(get)), set_(std::move(set)) {}

    // Binds the property to a getter and a setter of the object that holds it.
    template <class Owner, class Getter, class Setter>
    Property(Owner* owner, Getter getter, Setter setter)
        : get_([owner, getter] { return (owner->*getter)(); }),
          set_([owner, setter](const T& value) { (owner->*setter)(value); }) {}

    Property(const Property&) = delete;

    // `a->Width = b->Width` copies the value, never the binding.
    Property& operator=(const Property& other) {
        set_(other.get_());
        return *this;
    }

    Property& operator=(const T& value) {
        set_(value);
        return *this;
    }

    operator T() const { return get_(); }

    // Reads the value where no conversion is applied (comparisons, `auto`).
    T operator()() const { return get_(); }

private:
    std::function<T()> get_;
    std::function<void(const T&)> set_;
};
