/*
 * Drives NetworkStateWidget through a scripted connectivity source and a probe whose answers the
 * test gives by hand, checking the network badge's text and colour and whether the gateway badge
 * shows. The view model gets its source from an injected factory, and the factory keeps a raw
 * pointer so the test can emit networkChanged itself. The probe only stores each callback, so
 * every step first reports a network kind and then completes the pending probe with that step's
 * result. The gateway badge stays hidden until a probe has succeeded once, and stays visible after
 * a later failure.
 */
#include <QLabel>

#include <gtest/gtest.h>

#include "models/env/env_param_vm.h"
#include "ui/comm/network_state_widget.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {
namespace {

// report emits networkChanged directly, so the test controls which kind the widget sees and when.
class ScriptedConnectivity final : public ConnectivitySource
{
public:
    void report(NetKind kind) { Q_EMIT networkChanged(kind); }
};

TEST(NetworkStateWidget, GatewayBadgeAppearsOnlyOnceTheIntranetWasReached)
{
    EnvParamVm vm;
    ScriptedConnectivity* source = nullptr;
    // source stays null until the view model calls this factory; the loop below relies on that
    // having happened by the time startLumbraListen returns.
    vm.setConnectivityFactory([&source] {
        auto made = std::make_unique<ScriptedConnectivity>();
        source = made.get();
        return made;
    });
    std::function<void(bool)> answer;
    // Each probe parks its callback in answer instead of replying, so the test decides when the
    // probe finishes and with what result.
    vm.setProbe([&answer](std::function<void(bool)> callback) { answer = std::move(callback); });
    NetworkStateWidget widget(vm);
    widget.show();
    auto* net = widget.findChild<QLabel*>(u"netBadge"_s);
    auto* gateway = widget.findChild<QLabel*>(u"lumbraBadge"_s);
    EXPECT_EQ(net->text(), u""_s);
    EXPECT_TRUE(net->styleSheet().contains(u"#ff00b294"_s)) << "an empty teal badge before any report";
    EXPECT_FALSE(gateway->isVisible());

    vm.startLumbraListen();
    struct Step
    {
        const char* name;
        NetKind kind;
        bool reached;
        QString netText;
        QString netColour;
        QString gatewayText; // empty: no gateway badge
        QString gatewayColour;
    };
    const Step steps[] = {
        {"outside the company network", NetKind::Wifi, false, u"Wifi"_s, u"#fff7630c"_s, {}, {}},
        {"first success", NetKind::Ethernet, true, u"以太网"_s, u"#ff107c10"_s, u"Lumbra已连接"_s, u"#ff107c10"_s},
        {"gateway dropped", NetKind::None, false, u"无网络"_s, u"#ffe81123"_s, u"Lumbra未连接"_s, u"#ffe81123"_s},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        source->report(step.kind);
        ASSERT_TRUE(answer);
        // std::exchange empties answer before calling it, so the ASSERT_TRUE on the next step
        // proves that the new report started a fresh probe rather than reusing the old callback.
        std::exchange(answer, nullptr)(step.reached);
        EXPECT_EQ(net->text(), step.netText);
        EXPECT_TRUE(net->styleSheet().contains(step.netColour)) << net->styleSheet().toStdString();
        // Step one never reached the gateway, so the badge is hidden; step three keeps it visible,
        // now in the failure colour.
        EXPECT_EQ(gateway->isVisible(), !step.gatewayText.isEmpty());
        if (!step.gatewayText.isEmpty()) {
            EXPECT_EQ(gateway->text(), step.gatewayText);
            EXPECT_TRUE(gateway->styleSheet().contains(step.gatewayColour));
        }
    }
}

} // namespace
} // namespace velmora
