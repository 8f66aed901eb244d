"""A small PDF file written in memory from its object bodies, for the
scripts that make fixtures and benchmark pages."""


def pdf_file(objects, version=b"1.7", trailer=b"/Root 1 0 R"):
    """`objects` (bytes, numbered from 1, object 1 the catalog) with a
    classic cross-reference table and a trailer holding /Size and
    `trailer` (by default, the root as object 1)."""
    out = bytearray(b"%PDF-" + version + b"\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d " % (len(objects) + 1) + trailer + b" >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)
