#pragma once

#include "Classes/Data/WNSquadsViewController.h"

// The line-up page of a basketball match: the base page's empty, white,
// refreshable scroll view. Basketball line-ups are not served yet, so it
// asks for nothing and a pull-down ends at once; no match page shows it.
class WNSquadsBasketballViewController : public WNSquadsViewController {};
