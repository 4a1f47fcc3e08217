// A keyframed curve of vectors or rotations together with the pre- and
// post-infinity wrap modes a clip stores for it (the float curve has its own,
// AnimationCurve). Changing a mode invalidates the curve's caches.
#pragma once

#include "Runtime/Base/Math/Curves/AnimationCurve.h"

template <class Base> class WrappedKeyframeCurve : public Base
{
public:
    int GetPreInfinity() const { return m_PreInfinity; }
    int GetPostInfinity() const { return m_PostInfinity; }
    void SetPreInfinity(int mode)
    {
        m_PreInfinity = mode;
        this->InvalidateCache();
    }
    void SetPostInfinity(int mode)
    {
        m_PostInfinity = mode;
        this->InvalidateCache();
    }

private:
    int m_PreInfinity = kCurveWrapClamp;
    int m_PostInfinity = kCurveWrapClamp;
};
