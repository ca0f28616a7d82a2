#pragma once
// The regions of the server list and the player's choice among them: the records that
// the main window owns and shows in three scrollable rows, which region is marked by
// its row's mark button, which was pressed, and which one Start takes.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/FixedNames.h"
#include "config/ServerInfo.h"

namespace cfg {

class CServerList {
public:
    static constexpr int kMaxRegions = 8;
    static constexpr int kVisibleRows = 3;

    // Width in pixels of a text in the skin's default font.
    using MeasureText = std::function<int(const std::string&)>;

    // Reads NOTICE and the regions from the configuration file. True when at least
    // one region was loaded; with RegionNum below 1 nothing changes.
    bool LoadServerList(const MeasureText& measure, const std::string& path = kConfigPath);

    // Marks the stored region `serverId` (when it names one) and scrolls it into view.
    void InitialSelection(int serverId);

    // Marks the region row `row` shows, alone; Start takes the mark again.
    void MarkRow(int row);
    // Marks `region` alone, as MarkRow does, and scrolls it into view.
    void MarkRegion(int region);
    // Moves the mark `step` regions on, stopping at the ends; with nothing marked, marks
    // the region Start would take. False when nothing changed.
    bool MoveMark(int step);
    void ClearMark();
    void ScrollUp();
    void ScrollDown();

    // The region of the row under `pt`, or -1.
    int HitTest(POINT pt) const;

    // A left-button press; the pressed region becomes the marked one too, so that the
    // list shows one choice. True when it asks for Start.
    bool Press(POINT pt);
    // A double click; true when it asks for Start.
    bool DoubleClick(POINT pt);

    // The region Start uses.
    int ChosenRegion() const;

    const ServerInfo* Server(int region) const;
    // The records as the skin library's list drawing takes them.
    ServerInfo* const* Servers() { return m_servers.data(); }

    int RegionCount() const { return m_nRegionCount; }
    int FirstRegion() const { return m_nFirstRegion; }
    int ClickedRegion() const { return m_nClickedRegion; }
    bool IsMarked(int region) const;
    // The marked region, or -1.
    int MarkedRegion() const;
    bool UseMark() const { return m_bUseMark; }
    const char* Notice() const { return m_szNotice; }

    int m_nHoverRow = -1;  // list row under the pointer, kept by the main window

private:
    std::array<std::unique_ptr<ServerInfo>, kMaxRegions> m_pServers;
    std::array<ServerInfo*, kMaxRegions> m_servers{};  // the same records, for drawing
    int m_nRegionCount = 0;
    int m_nFirstRegion = 0;
    std::vector<int> m_pMarked;
    int m_nClickedRegion = -1;
    bool m_bUseMark = true;
    char m_szNotice[260] = {};
};

}  // namespace cfg
