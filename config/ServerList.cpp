#include "config/ServerList.h"

#include <algorithm>
#include <cstring>

#include "config/ConfigKeys.h"
#include "platform/os/ProfileSnapshot.h"

namespace cfg {
namespace {

constexpr int kRowLeft = 575;
constexpr int kRowTop = 167;
constexpr int kRowPitch = 20;
constexpr int kRowWidth = 150;
constexpr int kRowHeight = 18;
constexpr int kStartPressX = 183;  // a press right of this starts the game

// Cuts at 259 bytes to leave room for the zero: a 300-byte value loses its last 41.
void CopyField(char (&field)[260], const std::string& value) {
    size_t n = std::min(value.size(), sizeof field - 1);
    std::memcpy(field, value.data(), n);
    field[n] = '\0';
}

}  // namespace

bool CServerList::LoadServerList(const MeasureText& measure, const std::string& path) {
    // One read of the file for all the keys below.
    const os::CProfileSnapshot ini(path);
    // The notice is replaced even when the count below makes the load fail; the earlier regions
    // then stay as they were.
    CopyField(m_szNotice, Read(ini, kNotice));
    int count = Read(ini, kRegionNum);
    if (count > kMaxRegions) count = kMaxRegions;
    if (count < 1) return false;

    m_nClickedRegion = 0;
    m_nRegionCount = count;
    // Frees the earlier records, so pointers obtained from Server before this are no longer valid.
    for (auto& server : m_pServers) server.reset();
    m_servers.fill(nullptr);
    for (int i = 0; i < count; ++i) {
        auto info = std::make_unique<ServerInfo>();
        const int section = i + 1;
        info->count = count;
        info->index = i;
        CopyField(info->name, ReadRegion(ini, section, kName));
        CopyField(info->isp, ReadRegion(ini, section, kIsp));
        CopyField(info->ftpUrl, ReadRegion(ini, section, kFtpUrl));
        CopyField(info->ftpId, ReadRegion(ini, section, kFtpId));
        CopyField(info->ftpPassword, ReadRegion(ini, section, kFtpPw));
        CopyField(info->serverIp, ReadRegion(ini, section, kServerIp));
        CopyField(info->serverPort, ReadRegion(ini, section, kServerPort));
        CopyField(info->httpUrl, ReadRegion(ini, section, kHttpUrl));
        const int extra = std::min(ReadRegion(ini, section, kServerIpExNum), kMaxServerIpEx);
        for (int k = 1; k <= extra; ++k) info->serverIpEx.push_back(ReadServerIpEx(ini, section, k));
        info->nameWidth = measure ? measure(info->name) : 0;
        // Row 2 spans y 207 to 225; the two pixels left between rows hit nothing.
        info->rcRow = {kRowLeft, kRowTop + kRowPitch * i, kRowLeft + kRowWidth,
                       kRowTop + kRowPitch * i + kRowHeight};
        m_servers[i] = info.get();
        m_pServers[i] = std::move(info);
    }
    return true;
}

void CServerList::InitialSelection(int serverId) {
    m_pMarked.assign(static_cast<size_t>(m_nRegionCount), 0);
    if (serverId >= 0 && serverId < m_nRegionCount) m_pMarked[serverId] = 1;
    // A negative id starts at the top; a large one stops where the last region fills the last row.
    if (m_nRegionCount <= kVisibleRows || serverId < 0)
        m_nFirstRegion = 0;
    else
        m_nFirstRegion = std::min(serverId, m_nRegionCount - kVisibleRows);
}

void CServerList::MarkRow(int row) {
    const int region = m_nFirstRegion + row;
    if (region < 0 || region >= static_cast<int>(m_pMarked.size())) return;
    std::fill(m_pMarked.begin(), m_pMarked.end(), 0);
    m_pMarked[region] = 1;
    // What the list shows as chosen is what Start takes, also after a press.
    m_bUseMark = true;
}

void CServerList::MarkRegion(int region) {
    if (region < 0 || region >= static_cast<int>(m_pMarked.size())) return;
    if (region < m_nFirstRegion) m_nFirstRegion = region;
    if (region >= m_nFirstRegion + kVisibleRows) m_nFirstRegion = region - kVisibleRows + 1;
    MarkRow(region - m_nFirstRegion);
}

bool CServerList::MoveMark(int step) {
    if (m_nRegionCount <= 0) return false;
    const int marked = MarkedRegion();
    const int target = marked < 0 ? ChosenRegion() : std::clamp(marked + step, 0, m_nRegionCount - 1);
    if (target == marked) return false;
    MarkRegion(target);
    return true;
}

void CServerList::ClearMark() { std::fill(m_pMarked.begin(), m_pMarked.end(), 0); }

void CServerList::ScrollUp() { m_nFirstRegion = std::max(m_nFirstRegion - 1, 0); }

void CServerList::ScrollDown() {
    if (m_nFirstRegion + kVisibleRows < m_nRegionCount) ++m_nFirstRegion;
}

// The first records' rectangles stand for the screen rows whatever the scroll position: with
// m_nFirstRegion 3, a point at (600, 190) falls in record 1's rectangle and gives region 4.
int CServerList::HitTest(POINT pt) const {
    const int rows = std::min(m_nRegionCount, kVisibleRows);
    for (int r = 0; r < rows; ++r)
        if (m_pServers[r] && PtInRect(m_pServers[r]->rcRow, pt)) return m_nFirstRegion + r;
    return -1;
}

bool CServerList::Press(POINT pt) {
    const int region = HitTest(pt);
    if (region < 0) return false;
    m_nClickedRegion = region;
    if (static_cast<size_t>(region) < m_pMarked.size()) {
        std::fill(m_pMarked.begin(), m_pMarked.end(), 0);
        m_pMarked[region] = 1;
    }
    if (pt.x <= kStartPressX) return false;
    m_bUseMark = false;
    return true;
}

// Stores no region, so ChosenRegion goes by the last Press that hit a row.
bool CServerList::DoubleClick(POINT pt) {
    if (HitTest(pt) < 0) return false;
    m_bUseMark = false;
    return true;
}

// With no mark set, the clicked region still counts, and a negative one becomes 0.
int CServerList::ChosenRegion() const {
    int region = m_nClickedRegion < 0 ? 0 : m_nClickedRegion;
    if (m_bUseMark) {
        auto marked = std::find(m_pMarked.begin(), m_pMarked.end(), 1);
        if (marked != m_pMarked.end()) region = static_cast<int>(marked - m_pMarked.begin());
    }
    return region;
}

const ServerInfo* CServerList::Server(int region) const {
    return region >= 0 && region < kMaxRegions ? m_pServers[region].get() : nullptr;
}

int CServerList::MarkedRegion() const {
    auto marked = std::find(m_pMarked.begin(), m_pMarked.end(), 1);
    return marked == m_pMarked.end() ? -1 : static_cast<int>(marked - m_pMarked.begin());
}

bool CServerList::IsMarked(int region) const {
    return region >= 0 && region < static_cast<int>(m_pMarked.size()) && m_pMarked[region] == 1;
}

}  // namespace cfg
