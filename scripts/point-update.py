"""Points a program folder's product.ini at an update server: [update] base and public_key.
The file keeps its CRLF lines and every other key as it is.
Usage: python3 point-update.py PRODUCT_INI PORT PUBLIC_KEY"""
import sys

path, port, key = sys.argv[1:]
lines = open(path, "rb").read().decode().split("\r\n")
values = {"base": "http://127.0.0.1:%s/" % port, "public_key": key}
section = ""
for i, line in enumerate(lines):
    if line.startswith("["):
        section = line.strip("[]").lower()
    elif section == "update" and line.split("=", 1)[0] in values:
        lines[i] = line.split("=", 1)[0] + "=" + values[line.split("=", 1)[0]]
open(path, "wb").write("\r\n".join(lines).encode())
