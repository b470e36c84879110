#pragma once

class TipTool;
class WNRequest;

// What the data pages tell the user after a failed request: the shared
// network message while the network is away, nothing for a request that was
// cancelled, else "加载失败，请稍后重试" for 1 s on the given tip.
void showLoadFailure(const WNRequest& request, TipTool& tip);
