// A SyncView for tests: keeps the window's current texts and records every call in order, so a
// test can state what was shown, in which sequence, and when the synchronise command was greyed.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "sync/exchange.h"

namespace synctest {

class RecordingView : public timesync::SyncView {
public:
    std::array<std::string, 2> panels{"Gestartet", ""};
    std::string server;
    std::string port = "37";
    bool enabled = true;
    // "panel0=…", "panel1=…", "server=…", "port=…", "repaint", "enabled=0" / "enabled=1"
    std::vector<std::string> events;

    void setPanelText(timesync::StatusPanel panel, std::string_view text) override {
        const auto index = static_cast<std::size_t>(panel);
        panels.at(index) = text;
        events.push_back("panel" + std::to_string(index) + "=" + std::string(text));
    }
    std::string serverText() override { return server; }
    void setServerText(const std::string& text) override {
        server = text;
        events.push_back("server=" + text);
    }
    std::string portText() override { return port; }
    void setPortText(const std::string& text) override {
        port = text;
        events.push_back("port=" + text);
    }
    void repaintNow() override { events.push_back("repaint"); }
    void setSynchronizeEnabled(bool on) override {
        enabled = on;
        events.push_back(on ? "enabled=1" : "enabled=0");
    }
};

}  // namespace synctest
