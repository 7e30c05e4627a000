#pragma once

#include "ptp/CanonCameraController.h"
#include "ptp/ScriptedPTPTransport.h"
#include "support/LogCapture.h"
#include "support/RecordingSleeper.h"

#include <gtest/gtest.h>

namespace ptptest {

using Call = std::pair<std::uint16_t, std::vector<std::uint32_t>>;
using Calls = std::vector<Call>;

/// A controller over a scripted camera, with recorded waits and log lines.
class ControllerFixture : public ::testing::Test {
protected:
    LogCapture log;
    std::shared_ptr<ScriptedPTPTransport> camera = std::make_shared<ScriptedPTPTransport>();
    std::shared_ptr<RecordingSleeper> sleeper = std::make_shared<RecordingSleeper>();
    std::shared_ptr<PTPSession> session = std::make_shared<PTPSession>(camera, sleeper);
    HostCapacity capacity{500'000'000, 4096};
    CanonCameraController controller{session, [this] { return capacity; }};

    /// Data-out payloads in the order they were sent (header stripped).
    std::vector<QByteArray> payloads() const
    {
        std::vector<QByteArray> out;
        for (const auto& s : camera->sent()) {
            if (!s.data.isEmpty())
                out.push_back(s.data.mid(12));
        }
        return out;
    }

    void forgetTraffic()
    {
        camera->clearSent();
        log.clear();
    }
};

} // namespace ptptest
