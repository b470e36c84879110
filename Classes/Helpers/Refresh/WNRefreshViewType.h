#pragma once

// Which refresh controls a refresh view makes; any other value makes neither.
enum WNRefreshViewType : long {
    WNRefreshViewTypeHeader = 1,
    WNRefreshViewTypeFooter = 2,
    WNRefreshViewTypeBoth = 3,
};
