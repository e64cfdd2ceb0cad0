# Makes the certificates of a TLS test server, sourced by the fixture scripts: make_certs FOLDER writes
#   ca.pem            the authority that signed the server's certificate
#   wrong-ca.pem      an authority that signed nothing the servers show
#   server.pem/.key   the server's certificate, made out for the host name "localhost" only, so a client that
#                     reaches the same server as 127.0.0.1 meets a certificate for another host name
#   client.pem/.key   a client certificate for the user quelvar_test, signed by ca.pem
make_certs() {
  local dir=$1
  (
    cd "$dir"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quelvar Test CA" \
      -keyout ca.key -out ca.pem 2>/dev/null
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quelvar Wrong CA" \
      -keyout wrong-ca.key -out wrong-ca.pem 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server.key -out server.csr 2>/dev/null
    printf 'subjectAltName=DNS:localhost\n' >server.ext
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile server.ext \
      -out server.pem 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -subj "/CN=quelvar_test" -keyout client.key -out client.csr 2>/dev/null
    openssl x509 -req -in client.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -out client.pem 2>/dev/null
    chmod 600 ./*.key
    rm -f ./*.csr ./*.ext ./*.srl
  )
}
