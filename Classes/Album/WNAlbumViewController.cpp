#include "Classes/Album/WNAlbumViewController.h"

WNAlbumViewController::WNAlbumViewController() { setTitle("图集"); }
