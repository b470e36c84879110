#include "Classes/Mine/WNMineViewController.h"

WNMineViewController::WNMineViewController() { setTitle("我的"); }
