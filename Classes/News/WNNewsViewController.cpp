#include "Classes/News/WNNewsViewController.h"

WNNewsViewController::WNNewsViewController() { setTitle("新闻"); }
