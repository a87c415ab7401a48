#pragma once
#include "platform/anim/Tweener.h"
#include "platform/engine/Schema.h"

namespace bt {

// A tween between two values of one kind; the concrete tweens apply the value to their object.
template <class V>
class ValueTween : public Tweener {
 public:
  V from{};
  V to{};

  void SetRange(V start, V end) {
    from = start;
    to = end;
  }
  V From() const { return from; }
  V To() const { return to; }
  V ValueAt(float eased) const { return from + (to - from) * eased; }

 protected:
  template <class T>
  static void DescribeValueTween(Schema<T>& s) {
    Tweener::DescribeTweener(s);
    s.Field("from", static_cast<V T::*>(&T::from));
    s.Field("to", static_cast<V T::*>(&T::to));
  }
};

}  // namespace bt
