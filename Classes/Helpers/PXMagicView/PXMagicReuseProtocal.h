#pragma once

// Optional for pages: told when the paging container takes the page from its
// page cache, before the data source configures it again.
class PXMagicReuseProtocal {
public:
    virtual ~PXMagicReuseProtocal() = default;
    virtual void magicPrepareForReuse() {}
};
