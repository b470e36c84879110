#include "Classes/Data/WNDataViewController.h"

WNDataViewController::WNDataViewController() { setTitle("数据"); }
