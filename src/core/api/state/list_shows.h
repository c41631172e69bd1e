#pragma once
// What a list screen shows in its list's place, by one rule for every list
// screen (app/widgets/list_load_failure.h draws the failure).
#include <QString>
#include <optional>

enum class ListShows
{
    loading, // a load of the list runs: its placeholder
    failed,  // the newest load failed: why, until the next load starts
    empty,   // the server answered a list without rows: the empty state
    rows,    // the rows
};

// A load under way shows its placeholder; a failed newest load shows its
// failure, never the empty state (which says the server has nothing) nor
// rows of an earlier answer that may no longer hold; else the rows, or the
// empty state when there are none. `failure` is the view model's load error,
// which a new load clears when it starts.
inline ListShows listShows(bool loading, const std::optional<QString> &failure, bool empty)
{
    if (loading)
        return ListShows::loading;
    if (failure)
        return ListShows::failed;
    return empty ? ListShows::empty : ListShows::rows;
}

// The one of a screen's four pages (widgets, indexes) that `shows` names.
template <typename Page> Page listPage(ListShows shows, Page loading, Page failed, Page empty, Page rows)
{
    switch (shows) {
    case ListShows::loading:
        return loading;
    case ListShows::failed:
        return failed;
    case ListShows::empty:
        return empty;
    case ListShows::rows:
        break;
    }
    return rows;
}
