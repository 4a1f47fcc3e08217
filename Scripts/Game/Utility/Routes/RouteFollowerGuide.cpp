/*
 * Keeps a guide transform ahead of the object and tracks how far along the route the object has
 * come. Begin makes the guide if none was assigned and resets the progress; after that, Advance
 * places the guide and then moves routeProgress on. Along the curve, the guide's lead grows with
 * the object's estimated speed; node to node, the guide sits on one node until the object comes
 * near it. The route must have its caches built before Advance or the gizmo samples it.
 */
#include "Scripts/Game/Utility/Routes/RouteFollowerGuide.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Gizmos.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using OrvixEngine::Mathf;
using OrvixEngine::Quaternion;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

void RouteFollowerGuide::Ctor()
{
    aimLeadDistance = 5.0f;
    aimLeadPerSpeed = 0.1f;
    headingLeadDistance = 10.0f;
    headingLeadPerSpeed = 0.2f;
    nodeReachRadius = 4.0f;
}

void RouteFollowerGuide::Begin()
{
    if (!OrvixEngine::Object::op_Implicit(guide))
    {
        auto* made = ScriptNew<OrvixEngine::GameObject>(
            System::String::Concat(get_name(), UtilityNames::GuideNameSuffix()));
        guide = made->get_transform();
    }
    // Comes after the guide exists, because the reset in node-to-node mode writes to it.
    ResetProgress();
}

void RouteFollowerGuide::ResetProgress()
{
    routeProgress = 0.0f;
    progressNode = 0;
    // Along the curve the guide needs no placing here: the next Advance computes its pose from
    // routeProgress.
    if (advanceMode != RouteAdvanceMode::NodeToNode)
        return;
    ScriptArray<Transform*>* nodes = ScriptNullCheck(route)->NodeTransforms();
    ScriptNullCheck(guide)->set_position(
        ScriptNullCheck(ScriptNullCheck(nodes)->At(0))->get_position());
    guide->set_rotation(ScriptNullCheck(nodes->At(progressNode))->get_rotation());
}

void RouteFollowerGuide::Advance()
{
    Transform* own = get_transform();
    float step = 1.0f;
    if (advanceMode == RouteAdvanceMode::AlongCurve)
    {
        // Blends the measured speed in by the frame time, which smooths over roughly a second
        // whatever the frame rate. From an estimate of 0, moving 0.2 in 0.02 s measures 10 and
        // raises the estimate to 0.2. A frame time of 0 would divide by zero, so it leaves the
        // estimate alone.
        const float dt = OrvixEngine::Time::get_deltaTime();
        if (dt > 0.0f)
            estimatedSpeed = Mathf::Lerp(
                estimatedSpeed, Vector3::Distance(previousPosition, own->get_position()) / dt, dt);
        RouteLoop* loop = ScriptNullCheck(route);
        // Position and rotation are sampled at different leads, so the heading looks further ahead
        // than the aim point. With the default leads at speed 20, the position is taken 5 + 2 = 7
        // ahead and the heading 10 + 4 = 14 ahead.
        ScriptNullCheck(guide)->set_position(
            loop->SampleAt(routeProgress + aimLeadDistance + aimLeadPerSpeed * estimatedSpeed)
                .position);
        guide->set_rotation(
            Quaternion::LookRotation(loop->SampleAt(routeProgress + headingLeadDistance +
                                                    headingLeadPerSpeed * estimatedSpeed)
                                         .direction));
        step = 0.5f;
    }
    else
    {
        ScriptArray<Transform*>* nodes = ScriptNullCheck(ScriptNullCheck(route)->NodeTransforms());
        // The distance is measured to the guide where the last call left it, so progressNode moves
        // on by at most one node per call. After the last node it wraps to 0.
        if (Vector3::Distance(ScriptNullCheck(guide)->get_position(), own->get_position()) <
            nodeReachRadius)
            progressNode = RouteIndexModulo(progressNode + 1, nodes->Length());
        Transform* node = ScriptNullCheck(nodes->At(progressNode));
        guide->set_position(node->get_position());
        guide->set_rotation(node->get_rotation());
    }
    // Sampled at the object's progress, without the lead. The dot product below is negative when
    // this point lies behind the object along the route's direction. Progress then grows, and it
    // is not reduced when the object backs up. It may pass the route's length, since PositionAt
    // wraps it.
    progressSample = route->SampleAt(routeProgress);
    const Vector3 delta = progressSample.position - own->get_position();
    // Past the progress point: the smooth mode closes half the gap, node to
    // node all of it.
    if (Vector3::Dot(delta, progressSample.direction) < 0.0f)
        routeProgress += Vector3::Magnitude(delta) * step;
    // Stored last, because the speed estimate in the next call needs the position from this one.
    previousPosition = own->get_position();
}

void RouteFollowerGuide::OnDrawGizmos()
{
    // Outside play mode the guide may not exist yet, as Begin creates it when none is assigned.
    if (!OrvixEngine::Application::get_isPlaying())
        return;
    Transform* guideTransform = ScriptNullCheck(guide);
    OrvixEngine::Gizmos::set_color(OrvixEngine::Color::get_green());
    OrvixEngine::Gizmos::DrawLine(get_transform()->get_position(), guideTransform->get_position());
    OrvixEngine::Gizmos::DrawWireSphere(ScriptNullCheck(route)->PositionAt(routeProgress), 1.0f);
    OrvixEngine::Gizmos::set_color(OrvixEngine::Color::get_yellow());
    OrvixEngine::Gizmos::DrawLine(guideTransform->get_position(),
                                  guideTransform->get_position() + guideTransform->get_forward());
}

namespace
{
ORVIX_SCRIPT_CLASS(RouteAdvanceMode, kGameImage, kGameNamespace)
{
    ORVIX_ENUM_VALUES(AlongCurve, NodeToNode);
}
ORVIX_SCRIPT_CLASS(RouteFollowerGuide, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(route, aimLeadDistance, aimLeadPerSpeed, headingLeadDistance, headingLeadPerSpeed,
                 advanceMode, nodeReachRadius, guide);
    ORVIX_PRIVATE_FIELDS(routeProgress, progressNode, previousPosition, estimatedSpeed, aimSample,
                         headingSample, progressSample);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Update, Begin, ResetProgress, Advance, get_AimSample, set_AimSample,
                  get_HeadingSample, set_HeadingSample, get_ProgressSample, set_ProgressSample,
                  OnDrawGizmos);
}
} // namespace
} // namespace Kelvandor
